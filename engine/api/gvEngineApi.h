#pragma once
// The graphics engine's automation interfaces, as the program sees them.
