// Start-up script and the modal yes/no question window.
#pragma once

struct ORV_Display;

struct ORV_QuestionState {
};
