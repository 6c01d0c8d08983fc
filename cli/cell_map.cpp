#include "cli/cell_map.h"

#include <filesystem>
#include <ostream>

#include "netlist/text.h"
#include "reading/text_file.h"

std::string cellMapFileFor(const std::string& circuitFile) {
  constexpr std::string_view kTxt = ".txt";
  const std::string_view name(circuitFile);
  if (name.size() > kTxt.size() && name.substr(name.size() - kTxt.size()) == kTxt) {
    return std::string(name.substr(0, name.size() - kTxt.size())) + ".cells";
  }
  return circuitFile + ".cells";
}

bool loadCellMap(const std::string& circuitFile, const Netlist& netlist, CellMap& map,
                 std::ostream& err) {
  map = CellMap();
  const std::string fileName = cellMapFileFor(circuitFile);
  std::error_code noFile;
  if (std::filesystem::symlink_status(fileName, noFile).type() ==
      std::filesystem::file_type::not_found) {
    return false;
  }
  const std::string shown = printableString(fileName);
  std::string text;
  if (readTextFile(fileName, text, err, shown) && parseCellMap(text, shown, map, err) &&
      checkCellMap(map, netlist, shown, err)) {
    return true;
  }
  map = CellMap();
  err << shown << ": note: running without cell information\n";
  return false;
}
