#include "library/com/library_resources.h"

#include <string>
#include <utility>

#include "library/com/identifiers.h"
#include "library/com/toolbox_bitmap.h"
#include "library/com/version_resource.h"

namespace rk::com {
namespace {

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> IdentifierRecord(const Identifier& id) {
  std::vector<std::uint8_t> out;
  PutLittleEndian(out, 16, 4);
  PutLittleEndian(out, id.data1, 4);
  PutLittleEndian(out, id.data2, 2);
  PutLittleEndian(out, id.data3, 2);
  out.insert(out.end(), std::begin(id.data4), std::end(id.data4));
  return out;
}

}  // namespace

std::vector<Resource> LibraryResources(std::vector<std::uint8_t> type_library) {
  std::vector<Resource> resources;
  resources.push_back({kTypeLibraryType, "#1", std::move(type_library)});
  std::string bitmap_name = "#";  // appended, not concatenated: g++ 12 warns wrongly on i686
  bitmap_name += std::to_string(kToolboxBitmapResourceId);
  resources.push_back({kBitmapType, bitmap_name, ToolboxBitmapResource()});
  resources.push_back({kVersionType, "#1", VersionResource()});
  resources.push_back({kRawDataType, kInterfaceRecordName, IdentifierRecord(kInterfaceId)});
  resources.push_back(
      {kRawDataType, kSourceInterfaceRecordName, IdentifierRecord(kEventInterfaceId)});
  return resources;
}

}  // namespace rk::com
