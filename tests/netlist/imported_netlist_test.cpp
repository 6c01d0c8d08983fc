#include "netlist/imported_netlist.h"

#include <gtest/gtest.h>
