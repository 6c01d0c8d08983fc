#ifndef GATESIM_READING_BLIF_READER_H
#define GATESIM_READING_BLIF_READER_H

#include <iosfwd>
#include <string>
#include <string_view>

#include "netlist/imported_netlist.h"

// Reads a BLIF netlist as Yosys writes it: one .model with .inputs,
// .outputs, .names covers (each cube a plane of 0, 1 and - and an output
// column of 0 or 1, or the output column alone for a cover without inputs),
// .conn connections, .latch flip-flops and latches (types re, fe, ah, al;
// without a type or with the control NIL, a rising-edge flip-flop on the
// common clock), .subckt lines of Yosys's flip-flop and latch cells
// ($_DFF_[PN]_, $_DFF_[PN][PN][01]_, $_DFFSR_[PN][PN][PN]_, $_DLATCH_[PN]_,
// $_DLATCH_[PN][PN][01]_) and .end. "#" starts a comment, a backslash at
// the end of a line continues it on the next; .attr, .param and .cname lines
// are skipped. A buffer (a one-input cover "1 1", or .conn) from a signal
// that nothing defines to one that nothing uses is left out, with the names
// only it held: Yosys writes such buffers for the other names of a net that
// its synthesis took apart. The netlist takes the .model's name, else the
// file's; its messages name places as netlistPlace does. Returns
// false after a "FILE:LINE: error: ..." message on `err` naming the token
// for the first malformed line, a signal defined twice, or what gatesim
// cannot hold: another .latch type, another cell, .mlatch, .gate, a second
// .model or any other directive.
bool readBlifFile(const std::string& fileName, ImportedNetlist& netlist, std::ostream& err);

// The same for a netlist already in memory; `fileName` names it.
bool parseBlif(std::string_view text, std::string_view fileName, ImportedNetlist& netlist,
               std::ostream& err);

#endif  // GATESIM_READING_BLIF_READER_H
