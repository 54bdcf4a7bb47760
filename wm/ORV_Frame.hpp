// Decoration windows of a client, the title banners and the title thread.
#pragma once

struct ORV_Display;

struct ORV_TitleState {
};
