// Fails a framework check with no reporter installed, as a test that trips one would. Under
// the test runner the check must end the process with exit code 1; 0 means it went on.
#include "misc/zassert.h"

int main() {
    WMQ_ASSERT("probe != 0L", "wmq/common/misc/tests/assert_exit_probe", __LINE__);
    return 0;
}
