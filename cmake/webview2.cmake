# The WebView2 SDK for the Windows build: one pinned version of the NuGet
# package Microsoft.Web.WebView2, restored by the machine's dotnet client (from
# whatever registry its NuGet configuration names) into the build folder.
# Gives the target webview2_sdk (the header) and the paths of the x64 loader
# DLL and of the SDK's licence.
set(KORVANA_WEBVIEW2_VERSAO 1.0.4314.35)

set(_wv2_dir ${CMAKE_BINARY_DIR}/webview2)
set(_wv2_pacote ${_wv2_dir}/pacotes/microsoft.web.webview2/${KORVANA_WEBVIEW2_VERSAO})
configure_file(${CMAKE_CURRENT_LIST_DIR}/webview2/webview2.csproj.in ${_wv2_dir}/webview2.csproj @ONLY)

if(NOT EXISTS ${_wv2_pacote}/build/native/include/WebView2.h)
  find_program(KORVANA_DOTNET dotnet)
  if(NOT KORVANA_DOTNET)
    message(FATAL_ERROR "The Windows build needs the dotnet client to restore Microsoft.Web.WebView2 "
                        "${KORVANA_WEBVIEW2_VERSAO} (or -DKORVANA_WEBVIEW2=OFF for a build without windows).")
  endif()
  message(STATUS "Restoring Microsoft.Web.WebView2 ${KORVANA_WEBVIEW2_VERSAO}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            ${KORVANA_DOTNET} restore ${_wv2_dir}/webview2.csproj --packages ${_wv2_dir}/pacotes
    RESULT_VARIABLE _wv2_codigo OUTPUT_VARIABLE _wv2_saida ERROR_VARIABLE _wv2_saida)
  if(NOT _wv2_codigo EQUAL 0 OR NOT EXISTS ${_wv2_pacote}/build/native/include/WebView2.h)
    message(FATAL_ERROR "Restoring Microsoft.Web.WebView2 ${KORVANA_WEBVIEW2_VERSAO} failed:\n${_wv2_saida}")
  endif()
endif()

add_library(webview2_sdk INTERFACE)
# The SDK's header is taken as a system one (its pragmas are MSVC's); the
# folder beside this file holds the case shim mingw needs.
target_include_directories(webview2_sdk SYSTEM INTERFACE ${_wv2_pacote}/build/native/include
                                                        ${CMAKE_CURRENT_LIST_DIR}/webview2)
target_compile_options(webview2_sdk INTERFACE -Wno-unknown-pragmas)
target_link_libraries(webview2_sdk INTERFACE ole32 uuid)

# What ships beside the program (src/CMakeLists.txt copies them there).
set(KORVANA_WEBVIEW2_DLL ${_wv2_pacote}/runtimes/win-x64/native/WebView2Loader.dll)
set(KORVANA_WEBVIEW2_LICENCA ${_wv2_pacote}/LICENSE.txt)
