// Test support: private X servers, the real binary, X clients and XTest input.
#pragma once
