#include "orvtest.hpp"
