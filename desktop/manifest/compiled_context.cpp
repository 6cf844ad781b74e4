// The context of this program: its compiled web files and build settings.
#include "app_context.h"
#include "web_files.h"

namespace ambrel::manifest {

AppContext app_context() { return app_context(web_files(), compiled_build_settings()); }

}  // namespace ambrel::manifest
