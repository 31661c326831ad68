#include "codecs/blowfish.h"
