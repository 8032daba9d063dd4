#pragma once

// Alpha's C++ types as the module knows them.
struct AlphaFormForeign {
    QML_NAMED_ELEMENT(AlphaForm)
};
