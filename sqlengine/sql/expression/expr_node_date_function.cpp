// Date and time functions.
#include "sqlengine/sql/expression/expr_node_date_function.h"

#include <cmath>

#include "platform/text/text_format.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

using namespace tessel_op;
using D = TTesselDataType;

// Computes the clock functions, the conversions between text and date, and the date parts, each
// into the node's value_. Evaluate clears value_ to the result type before it looks at an
// argument's value, so a null argument leaves a null of that type. The clock functions take their
// moment from CurrentMoment, which a TTesselStatementMoment alive on the thread holds fixed. The
// date parts go on to DatePart, which decodes the argument once and picks one piece of it.
constexpr std::int32_t kNameSize = 9;  // "Wednesday", "September"

// The moment of the statement running on this thread; taken at its first
// use, so a statement that asks for no time never reads the clock.
struct TMomentState {
  // Set while a TTesselStatementMoment is alive on this thread; moment holds a reading only once
  // taken is set too.
  bool active = false;
  bool taken = false;
  double moment = 0;
};
thread_local TMomentState statement_moment;

double CurrentMoment() {
  if (!statement_moment.active) return Now();
  if (!statement_moment.taken) {
    statement_moment.moment = Now();
    statement_moment.taken = true;
  }
  return statement_moment.moment;
}

// Relies on the operator codes from kYear to kMSecond being consecutive.
bool IsDatePart(std::uint8_t op) { return op >= kYear && op <= kMSecond; }

const char* PartName(std::uint8_t op) {
  // The order must follow the operator codes: an operator's name stands at op - kYear, so callers
  // test IsDatePart first.
  static constexpr const char* kNames[] = {"YEAR",  "QUARTER", "MONTH",     "DAY",  "WEEKDAY", "DAYOFWEEK",
                                           "DAYNAME", "MONTHNAME", "HOUR", "MINUTE", "SECOND", "MSECOND"};
  return kNames[op - kYear];
}

// A number read as a date is a day number (with the time as fraction);
// outside the calendar it has no year, month or day, and would read as
// 00.00.0000 and year 0. Raises the range error of a number stored as a
// date.
void CheckNumberAsDate(const TTesselVariant& argument) {
  if (!IsNumericDataType(argument.DataType())) return;
  TTesselVariant moment;
  // Converts a copy, because ConvertTo changes a variant in place and the caller still reads the
  // argument afterwards.
  moment.Assign(argument, true);
  moment.ConvertTo(D::bdtTimeStamp);
  CheckNumberAsDateTime(argument.DataType(), D::bdtTimeStamp, moment.Data());
}

}  // namespace

// Only the outermost object starts a fresh state, with the clock not yet read. A nested one finds
// active set and leaves the moment alone.
TTesselStatementMoment::TTesselStatementMoment() : outermost_(!statement_moment.active) {
  if (outermost_) statement_moment = TMomentState{true, false, 0};
}

// The outermost object must be the last one destroyed, as nested scopes ensure: its end drops the
// moment, and later calls read the clock again.
TTesselStatementMoment::~TTesselStatementMoment() {
  if (outermost_) statement_moment = TMomentState{};
}

TTesselExprNodeDateFunction::TTesselExprNodeDateFunction(std::uint8_t op, std::string format)
    : TTesselExprNode(op), format_(std::move(format)) {
  // Other operators leave formatter_ null, so only the TODATE and TOSTRING branches may use it.
  if (op == kToDate || op == kToString) formatter_ = std::make_unique<TDateFormater>(format_);
}

TTesselVariant& TTesselExprNodeDateFunction::Evaluate() {
  switch (Operator()) {
    case kCurrentTimestamp: value_.Clear(D::bdtTimeStamp); value_.SetAsDateTime(CurrentMoment()); break;
    // The floor drops the time of day: 45000.75 becomes 45000.
    case kCurrentDate: value_.Clear(D::bdtDate); value_.SetAsDate(std::floor(CurrentMoment())); break;
    case kCurrentTime: value_.Clear(D::bdtTime); value_.SetAsTime(CurrentMoment()); break;
    case kToDate: {
      value_.Clear(D::bdtTimeStamp);
      const TTesselVariant& argument = Child(0).Evaluate();
      if (argument.IsNull()) break;
      const std::string text = argument.GetAsString();
      double moment = 0;
      try {
        moment = formatter_->ParseDateTime(text);
      } catch (const EConvertError& error) {
        throw ETesselException(kToDateInvalid30977, {text, format_, error.what()});
      }
      value_.SetAsDateTime(moment);
      // The value's type is narrowed to what the text held. 45000.25 stays a timestamp; 0.25 has
      // no whole day and becomes a time; 45000 has no fraction and becomes a date. A moment of
      // exactly 0 is kept from the time branch and becomes a date.
      double whole = 0;
      const double fraction = std::modf(moment, &whole);
      if (moment != 0 && whole == 0) value_.ConvertTo(D::bdtTime);
      if (fraction == 0) value_.ConvertTo(D::bdtDate);
      break;
    }
    case kToString: {
      value_.Clear(D::bdtVarchar);
      const TTesselVariant& argument = Child(0).Evaluate();
      if (argument.IsNull()) break;
      CheckNumberAsDate(argument);
      value_.SetAsString(formatter_->FormatDateTime(argument.GetAsDateTime()));
      break;
    }
    default:
      if (!IsDatePart(Operator())) {
        throw ETesselException(kDateUnknownOperator30130, {OperatorName(Operator())});
      }
      DatePart();
  }
  return value_;
}

void TTesselExprNodeDateFunction::DatePart() {
  if (ChildCount() == 0) {
    throw ETesselException(kDatePartNoValue11606, {OperatorName(Operator())});
  }
  const bool name = Operator() == kDayName || Operator() == kMonthName;
  const TTesselVariant& argument = Child(0).Evaluate();
  // The parts are signed integers: YEAR(d) - 2100 is negative and a part
  // meets any other integer in arithmetic and set operations as an
  // Integer column does.
  value_.Clear(name ? D::bdtVarchar : D::bdtInteger);
  if (argument.IsNull()) return;
  CheckNumberAsDate(argument);
  const double moment = argument.GetAsDateTime();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(moment, year, month, day);
  DecodeTime(moment, hour, minute, second, msec);
  switch (Operator()) {
    case kYear: value_.SetAsInteger(year); break;
    // Integer division groups the months by three: March gives 2 / 3 + 1 = 1, April 3 / 3 + 1 = 2,
    // December 11 / 3 + 1 = 4.
    case kQuarter: value_.SetAsInteger((month - 1) / 3 + 1); break;
    case kMonth: value_.SetAsInteger(month); break;
    case kDay: value_.SetAsInteger(day); break;
    case kWeekDay: value_.SetAsInteger(DayOfWeekSundayFirst(moment)); break;
    case kDayOfWeek: value_.SetAsInteger(DayOfWeekMondayFirst(moment)); break;
    // The day number counts from 1 and the name table from 0, hence the - 1.
    case kDayName: value_.SetAsString(kEnglishDayNames[DayOfWeekSundayFirst(moment) - 1]); break;
    case kMonthName: value_.SetAsString(kEnglishMonthNames[month - 1]); break;
    case kHour: value_.SetAsInteger(hour); break;
    case kMinute: value_.SetAsInteger(minute); break;
    case kSecond: value_.SetAsInteger(second); break;
    // Only kMSecond arrives here, since Evaluate refuses operators that are no date part.
    default: value_.SetAsInteger(msec); break;
  }
}

// Decided by the operator alone: TODATE is declared a date-time even when Evaluate narrows its
// value to a date or a time.
TTesselFieldType TTesselExprNodeDateFunction::GetFieldType() {
  using F = TTesselFieldType;
  switch (Operator()) {
    case kCurrentTimestamp: case kCurrentDate: case kCurrentTime: case kToDate: return F::aftDateTime;
    case kToString: case kDayName: case kMonthName: return F::aftVarchar;
    default:
      if (!IsDatePart(Operator())) {
        throw ETesselException(kDateTypeUnknownOperator30287, {OperatorName(Operator())});
      }
      return F::aftInteger;
  }
}

std::int32_t TTesselExprNodeDateFunction::GetSize() {
  if (Operator() == kToString) return formatter_->GetMaxTextLength();
  if (Operator() == kDayName || Operator() == kMonthName) return kNameSize;
  return 0;
}

// Unlike Evaluate and GetFieldType, an unknown operator does not raise here but is written as a
// call of "unknown".
std::string TTesselExprNodeDateFunction::ToString() const {
  switch (Operator()) {
    case kCurrentTimestamp: return "CURRENT_TIMESTAMP";
    case kCurrentDate: return "CURRENT_DATE";
    case kCurrentTime: return "CURRENT_TIME";
    case kToDate: return JoinText({"TODATE(", Child(0).ToString(), ", '", format_, "')"});
    case kToString: return JoinText({"TOSTRING(", Child(0).ToString(), ", '", format_, "')"});
    default: return IsDatePart(Operator()) ? CallString(PartName(Operator())) : CallString("unknown");
  }
}
