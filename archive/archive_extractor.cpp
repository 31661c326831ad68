#include "archive/archive_extractor.h"
