#include "reports/description_writer.h"
