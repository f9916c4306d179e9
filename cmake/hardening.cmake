# The hardening that Debian's package build adds, for every optimized Linux build of the
# source tree: a korvu built and installed from the presets carries the same protections as
# the packaged one. Each flag is used only where the compiler takes it (-fcf-protection
# exists on x86 alone).
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(korvu_optimized "$<NOT:$<CONFIG:Debug>>")
# -Werror=format-security is taken only beside -Wformat, which -Wall holds.
set(CMAKE_REQUIRED_FLAGS -Wformat)
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection=full
        -Werror=format-security)
  string(MAKE_C_IDENTIFIER "KORVU_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options(${flag})
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
# The fortified C library calls need the optimizer; a Debug build (the sanitized one) has none.
add_compile_options("$<${korvu_optimized}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>"
                    -D_GLIBCXX_ASSERTIONS)
