// The container's byte-order helpers live in the public header.
#pragma once

#include "container/big_endian.h"
