#include "netlist/imported_netlist.h"
