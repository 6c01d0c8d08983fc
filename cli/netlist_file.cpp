// Reading the netlist files of gatesim-import and gatesim-fault.

#include "cli/netlist_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/case_files.h"
#include "cli/stopping.h"
#include "netlist/text.h"
#include "reading/blif_reader.h"
#include "reading/yosys.h"

NetlistFormat netlistFormatOf(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return NetlistFormat::UNKNOWN;
  std::string extension;
  for (char c : fileName.substr(dot + 1)) {
    extension += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (extension == "bench") return NetlistFormat::BENCH;
  if (extension == "blif") return NetlistFormat::BLIF;
  if (extension == "v") return NetlistFormat::VERILOG;
  return NetlistFormat::UNKNOWN;
}

bool verilogOperandsFit(const std::vector<std::string>& operands, const std::string& top,
                        std::string& error) {
  for (const std::string& name : operands) {
    if (netlistFormatOf(name) != NetlistFormat::VERILOG) {
      error = "'" + name + "' is not a Verilog file (.v)";
      return false;
    }
    const std::string reason = unquotableReason(name);
    if (!reason.empty()) {
      error = "the file name '" + name + "' cannot be passed to Yosys: " + reason;
      return false;
    }
  }
  if (!top.empty() && !isPlainIdentifier(top)) {
    error = "--top needs a plain module name (letters, digits, '_' and '$', not first a digit "
            "or '$'), not '" + top + "'";
    return false;
  }
  return true;
}

int readVerilogNetlist(std::string_view program, const std::vector<std::string>& sources,
                       const std::string& top, const std::string& yosys,
                       std::string_view fileName, ImportedNetlist& imported) {
  std::error_code noTemporary;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(noTemporary);
  if (noTemporary) temporary = "/tmp";
  std::string folder = (temporary / (std::string(program) + ".XXXXXX")).string();
  {
    // Made and registered in one step: a stop removes it with all it holds.
    const stopping::Hold held;
    if (mkdtemp(folder.data()) == nullptr) {
      std::cerr << program << ": cannot make a temporary folder in '"
                << printable(temporary.string()) << "'\n";
      return 1;
    }
    stopping::removeOnStop(folder);
  }
  struct Remove {
    std::string folder;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
      stopping::forget(folder);
    }
  } remove{folder};
  YosysJob job;
  job.sources = sources;
  job.top = top;
  job.blif = folder + "/design.blif";
  if (!unquotableReason(job.blif).empty()) {
    std::cerr << program << ": the temporary folder '" << printable(folder)
              << "' cannot be named in a Yosys script; set TMPDIR to another\n";
    return 1;
  }
  const std::string scriptFile = folder + "/synthesis.ys";
  {
    std::ofstream script(scriptFile, std::ios::binary);
    script << yosysScript(job);
    if (!script.flush()) {
      std::cerr << program << ": writing '" << printable(scriptFile) << "' failed\n";
      return 1;
    }
  }
  // Yosys keeps its own temporary folders in this one; a stop ends it and
  // every program it started.
  stopping::YosysWatch watch;
  std::string log;
  if (!runYosys(yosys, scriptFile, folder + "/yosys.log", folder, std::cerr, log, program,
                &watch) ||
      !reviewYosysLog(log, fileName, std::cerr)) {
    return 2;
  }
  std::string text;
  if (!readInputFile(job.blif, text, std::cerr)) return 2;
  imported.setMadeByYosys();
  return parseBlif(text, fileName, imported, std::cerr) ? 0 : 2;
}

