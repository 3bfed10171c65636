#pragma once

// The assistant's views describe failures as the rest of the program does.
#include "core/util/ErrorDescription.h"
