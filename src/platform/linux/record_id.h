// Ids that tell one record of a run from every other, on every machine.
#pragma once

#include <string>

// A fresh id: 122 random bits from the kernel as a random UUID (RFC 9562,
// version 4), in lower case, "f81d4fae-7dec-4d0b-a765-00a0c91e6bf6".
std::string freshRecordId();
