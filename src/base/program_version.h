// The version the start screen and the report name.
#pragma once

inline constexpr char programVersion[] = "V1.0";
