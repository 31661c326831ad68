#include "archive/format.h"
