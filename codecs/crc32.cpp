#include "codecs/crc32.h"
