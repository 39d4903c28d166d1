// Delete profile (acDeleteProfile, "Изтриване", hint "Изтриване на
// профил"): available while the current profile is open, not empty and may
// be changed (CanDeleteProfile).
//
//   1. Confirm kDeleteProfileQuestion + the profile's name (warning, OK and
//      Cancel); anything but OK ends here.
//   2. With fewer than two tabs: kLastProfileMessage (warning) and nothing
//      is deleted. Otherwise the profile is deleted (its rows, paragraphs,
//      accounts and data go with it by the database's rules) and the tabs
//      are rebuilt, the first one selected.
//   3. The current profile is read again: the first tab's profile after a
//      deletion, the same one after a refusal.
// Nothing is committed here.
#ifndef MIROL_APP_DELETE_PROFILE_H
#define MIROL_APP_DELETE_PROFILE_H

class TCurrentContext;
class TPartsContext;
class TProfileSession;
class TUiPort;

inline constexpr const char* kDeleteProfileQuestion = "Сигурни ли сте, че искате да изтриете профил: ";
inline constexpr const char* kLastProfileMessage = "Трябва да има поне един профил.";

bool CanDeleteProfile(TPartsContext& context);

void DeleteProfile(TUiPort& port, TCurrentContext& current, TPartsContext& parts, TProfileSession& session);

#endif  // MIROL_APP_DELETE_PROFILE_H
