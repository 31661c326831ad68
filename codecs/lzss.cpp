#include "codecs/lzss.h"
