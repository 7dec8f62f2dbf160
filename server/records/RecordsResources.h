// The files compiled into the recording library (the table script,
// ":/DBTemplate/Kovrants.sql"). The library is static, so its resources are
// registered by calling this once; calling it again does nothing.
#pragma once

void skirmixRecordsInitResources();
