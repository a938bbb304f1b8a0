#include "src/BISS/legacy_biss_handle.h"

namespace legacy {

Result LegacyBissHandle::GetErrorText(Result code, ErrorClass& errorClass, std::string& text) {
    const auto description = describe(code);
    errorClass = description.errorClass;
    text = description.text;
    return Result::Ok;
}

Result LegacyBissHandle::RecordError(const ErrorRecordClass& record) {
    failureLog_.record(record);
    return record.code;
}

Result LegacyBissHandle::GetLastErrorRecord(Result& code, ErrorClass& errorClass, std::string& text) const {
    const auto& entry = failureLog_.latest();
    code = entry.code;
    errorClass = entry.errorClass;
    text = entry.text;
    return Result::Ok;
}

}  // namespace legacy
