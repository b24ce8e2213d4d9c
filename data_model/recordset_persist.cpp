#include "data_model/recordset.h"
#include "platform/base/velkin_error.h"

// The ADTG codec replaces these.
namespace VelkinData3 {

void Recordset::Open(const std::filesystem::path& path) {
  throw velkin::VelkinError(velkin::err::kInvalidCall, "VelkinData3.Recordset",
                            "Opening saved recordsets is not available yet: " + path.string());
}

void Recordset::Save(const std::filesystem::path& path, int32_t) const {
  throw velkin::VelkinError(velkin::err::kInvalidCall, "VelkinData3.Recordset",
                            "Saving recordsets is not available yet: " + path.string());
}

}  // namespace VelkinData3
