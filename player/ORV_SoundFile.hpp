// Sound file headers: recognition and reading.
#pragma once
