// The names below are code page 1251 bytes; each line notes the word.
#include "platform/text/format_settings.h"

const TCalendarNames& EnglishCalendarNames() {
  static const TCalendarNames kNames = {
      {"January", "February", "March", "April", "May", "June", "July", "August",
       "September", "October", "November", "December"},
      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
      {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
  };
  return kNames;
}

const TCalendarNames& BulgarianCalendarNames() {
  static const TCalendarNames kNames = {
      {
       "\xFF\xED\xF3\xE0\xF0\xE8",  // януари
       "\xF4\xE5\xE2\xF0\xF3\xE0\xF0\xE8",  // февруари
       "\xEC\xE0\xF0\xF2",  // март
       "\xE0\xEF\xF0\xE8\xEB",  // април
       "\xEC\xE0\xE9",  // май
       "\xFE\xED\xE8",  // юни
       "\xFE\xEB\xE8",  // юли
       "\xE0\xE2\xE3\xF3\xF1\xF2",  // август
       "\xF1\xE5\xEF\xF2\xE5\xEC\xE2\xF0\xE8",  // септември
       "\xEE\xEA\xF2\xEE\xEC\xE2\xF0\xE8",  // октомври
       "\xED\xEE\xE5\xEC\xE2\xF0\xE8",  // ноември
       "\xE4\xE5\xEA\xE5\xEC\xE2\xF0\xE8",  // декември
      },
      {
       "\xFF\xED\xF3",  // яну
       "\xF4\xE5\xE2",  // фев
       "\xEC\xE0\xF0",  // мар
       "\xE0\xEF\xF0",  // апр
       "\xEC\xE0\xE9",  // май
       "\xFE\xED\xE8",  // юни
       "\xFE\xEB\xE8",  // юли
       "\xE0\xE2\xE3",  // авг
       "\xF1\xE5\xEF",  // сеп
       "\xEE\xEA\xF2",  // окт
       "\xED\xEE\xE5",  // ное
       "\xE4\xE5\xEA",  // дек
      },
      {
       "\xED\xE5\xE4\xE5\xEB\xFF",  // неделя
       "\xEF\xEE\xED\xE5\xE4\xE5\xEB\xED\xE8\xEA",  // понеделник
       "\xE2\xF2\xEE\xF0\xED\xE8\xEA",  // вторник
       "\xF1\xF0\xFF\xE4\xE0",  // сряда
       "\xF7\xE5\xF2\xE2\xFA\xF0\xF2\xFA\xEA",  // четвъртък
       "\xEF\xE5\xF2\xFA\xEA",  // петък
       "\xF1\xFA\xE1\xEE\xF2\xE0",  // събота
      },
      {
       "\xED\xE4",  // нд
       "\xEF\xED",  // пн
       "\xE2\xF2",  // вт
       "\xF1\xF0",  // ср
       "\xF7\xF2",  // чт
       "\xEF\xF2",  // пт
       "\xF1\xE1",  // сб
      },
  };
  return kNames;
}

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}
