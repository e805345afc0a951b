// The global objects of the core services that live for the whole run. Objects defined in this file
// are built in the order written here and torn down in the reverse order after the entry point
// returns; the log (sysFiles) and the UI text table are defined beside their classes, and neither
// touches the other, or the objects here, while it is built or torn down.
#include "common/core/CD3DDeviceList.h"

// The display enumeration: the filter values of its class, the lists empty until the frame fills them;
// its teardown frees the lists.
CD3DDeviceList d3dDeviceList;
