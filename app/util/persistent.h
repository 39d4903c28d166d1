// The root classes of objects the application keeps in lists and streams.
//
// TObject is the polymorphic base of anything a list may carry beside a
// value, so that a caller gets its own type back with a checked
// std::dynamic_pointer_cast instead of an unchecked cast.
//
// TPersistent is an object that can take over another one's contents
// (Assign) and can store extra properties in a component stream
// (DefineProperties, see component_stream.h). An assignment that no class
// accepts raises EConvertError "Cannot assign a <source> to a <target>".
//
// Thread safety: none; an object belongs to one thread at a time.
#ifndef MIROL_APP_UTIL_PERSISTENT_H
#define MIROL_APP_UTIL_PERSISTENT_H

#include <string_view>

class TFiler;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;  // intentionally copyable: no state
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;

  // The class's name as it appears in messages.
  virtual std::string_view ClassName() const;
};

class TPersistent : public TObject {
 public:
  std::string_view ClassName() const override;

  // Takes over the contents of `source`. The base asks the source to assign
  // itself (AssignTo); when neither side knows the other, EConvertError.
  virtual void Assign(const TPersistent& source);

  // Declares the properties that are stored through callbacks rather than
  // as published fields. The base declares none.
  virtual void DefineProperties(TFiler& filer);

 protected:
  // Copies this object into `target`; the base refuses with EConvertError.
  virtual void AssignTo(TPersistent& target) const;
};

#endif  // MIROL_APP_UTIL_PERSISTENT_H
