#include "archive/job_values.h"
