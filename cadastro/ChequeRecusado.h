#pragma once
// A cheque the register could not keep as given: nothing was written.
#include "lib/Errors.h"

namespace morvane::cadastro {

// The message says why, in Portuguese, for the clerk.
class ChequeRecusado : public Error {
public:
    using Error::Error;
};

} // namespace morvane::cadastro
