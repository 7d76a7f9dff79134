// WebView2.h asks for "EventToken.h"; mingw-w64 ships it in lower case.
#pragma once
#include <eventtoken.h>
