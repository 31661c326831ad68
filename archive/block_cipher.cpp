#include "archive/block_cipher.h"
