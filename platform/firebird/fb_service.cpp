// Validation, sweep and properties through the embedded service manager; see
// fb_service.h.
#include "platform/firebird/fb_service.h"

#include <string>
#include <utility>

#include "platform/firebird/fb_api.h"
#include "platform/firebird/fb_database.h"

namespace {

constexpr char kServiceManager[] = "service_mgr";
// As for a connection (fb_database.cpp): the engine inside this process.
constexpr char kEmbeddedOnly[] = "Providers=Engine12";
constexpr char kUserName[] = "SYSDBA";
constexpr char kPassword[] = "plumcider";

// The validation's summary arrives as a status: its heading's code, then one
// code per count with the count as its number. The codes are the engine's
// message numbers of its repair tool (facility 3).
constexpr std::int64_t kValidationSummary = 335740952;  // "Summary of validation errors"
constexpr std::int64_t kWarningCodes[] = {
    335741051,  // record level warnings
    335741052,  // blob page warnings
    335741053,  // data page warnings
    335741054,  // index page warnings
    335741055,  // pointer page warnings
    335741056,  // transaction page warnings
    335741057,  // database page warnings
    335741058,  // inventory page warnings
};

bool IsWarningCode(std::int64_t code) {
  for (const std::int64_t warning : kWarningCodes) {
    if (code == warning) return true;
  }
  return false;
}

// A service parameter block: version bytes, then tag and value; texts of a
// request take two length bytes, those of the attach one.
class ServiceBlock {
 public:
  // The block's leading bytes: the version of an attach block, the action
  // of a request.
  explicit ServiceBlock(std::string lead) : bytes_(std::move(lead)) {}
  ServiceBlock& Text1(char tag, const std::string& value) {
    if (value.size() > 255) throw EFbError("Service parameter too long: " + value);
    bytes_.push_back(tag);
    bytes_.push_back(static_cast<char>(value.size()));
    bytes_ += value;
    return *this;
  }
  ServiceBlock& Text2(char tag, const std::string& value) {
    if (value.size() > 65535) throw EFbError("Service parameter too long: " + value);
    bytes_.push_back(tag);
    bytes_.push_back(static_cast<char>(value.size() & 0xFF));
    bytes_.push_back(static_cast<char>(value.size() >> 8));
    bytes_ += value;
    return *this;
  }
  ServiceBlock& Int(char tag, std::uint32_t value) {
    bytes_.push_back(tag);
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<char>(value >> shift));
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

bool IsValidationSummary(const ISC_STATUS* status) {
  return fb_detail::Failed(status) && status[1] == kValidationSummary;
}

TFbValidationReport SummaryOf(const ISC_STATUS* status) {
  TFbValidationReport report;
  report.text = fb_detail::InterpretStatus(status);
  std::int64_t code = 0;
  for (const ISC_STATUS* item = status; *item != isc_arg_end;) {
    const ISC_STATUS type = item[0];
    if (type == isc_arg_gds || type == isc_arg_warning) {
      code = item[1];
    } else if (type == isc_arg_number && code != 0 && code != kValidationSummary) {
      report.counts.push_back({code, static_cast<std::int64_t>(item[1]), !IsWarningCode(code)});
    }
    item += type == isc_arg_cstring ? 3 : 2;
  }
  return report;
}

// Runs one service request to its end on a fresh service attachment; the
// validation's summary, when the request brings one, is given back.
TFbValidationReport RunService(const std::string& request) {
  FbPrepareEnvironment();
  ServiceBlock attach({static_cast<char>(isc_spb_version), static_cast<char>(isc_spb_current_version)});
  attach.Text1(isc_spb_user_name, kUserName).Text1(isc_spb_password, kPassword).Text1(isc_spb_config, kEmbeddedOnly);
  const std::string& params = attach.Bytes();

  ISC_STATUS_ARRAY status;
  FB_API_HANDLE service = 0;
  isc_service_attach(status, 0, kServiceManager, &service, static_cast<unsigned short>(params.size()), params.data());
  fb_detail::CheckStatus(status);
  TFbValidationReport report;
  const auto detach = [&service] {
    ISC_STATUS_ARRAY ignored;
    isc_service_detach(ignored, &service);
  };
  try {
    isc_service_start(status, &service, nullptr, static_cast<unsigned short>(request.size()), request.data());
    if (IsValidationSummary(status)) {
      report = SummaryOf(status);
    } else {
      fb_detail::CheckStatus(status);
    }
    // The embedded manager has run the request when the start returns; its
    // output (none for these requests) is read to the end all the same, so
    // the service is finished before the attachment goes.
    const char items[] = {isc_info_svc_line};
    char result[1024];
    for (;;) {
      isc_service_query(status, &service, nullptr, 0, nullptr, static_cast<unsigned short>(sizeof items), items,
                        static_cast<unsigned short>(sizeof result), result);
      if (IsValidationSummary(status)) {
        report = SummaryOf(status);
        break;
      }
      fb_detail::CheckStatus(status);
      if (result[0] != isc_info_svc_line) break;
      const int length = static_cast<int>(isc_vax_integer(result + 1, 2));
      if (length == 0) break;
    }
  } catch (...) {
    detach();
    throw;
  }
  detach();
  return report;
}

ServiceBlock RepairRequest(const std::string& path, std::uint32_t options) {
  ServiceBlock request({static_cast<char>(isc_action_svc_repair)});
  request.Text2(isc_spb_dbname, path).Int(isc_spb_options, options);
  return request;
}

}  // namespace

std::int64_t TFbValidationReport::Errors() const {
  std::int64_t errors = 0;
  for (const TFbValidationCount& count : counts) errors += count.error ? count.count : 0;
  return errors;
}

std::int64_t TFbValidationReport::Warnings() const {
  std::int64_t warnings = 0;
  for (const TFbValidationCount& count : counts) warnings += count.error ? 0 : count.count;
  return warnings;
}

TFbValidationReport FbValidateDatabase(const std::string& path, bool full) {
  const std::uint32_t options = isc_spb_rpr_validate_db | (full ? isc_spb_rpr_full : 0);
  return RunService(RepairRequest(path, options).Bytes());
}

void FbSweepDatabase(const std::string& path) { RunService(RepairRequest(path, isc_spb_rpr_sweep_db).Bytes()); }

void FbSetSweepInterval(const std::string& path, int interval) {
  ServiceBlock request({static_cast<char>(isc_action_svc_properties)});
  request.Text2(isc_spb_dbname, path).Int(isc_spb_prp_sweep_interval, static_cast<std::uint32_t>(interval));
  RunService(request.Bytes());
}
