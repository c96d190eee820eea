# Sourced by the package checks: the Debian package made from a build, as CPack makes it.

# Makes the package of the build folder $1 in the folder $2 and prints its path.
make_package() {
  local build=$1 work=$2
  if ! (cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log" >&2
    echo "cpack could not make the package" >&2
    return 1
  fi
  local packages=("$work"/zorvane_*.deb)
  if [[ ${#packages[@]} -ne 1 || ! -f "${packages[0]}" ]]; then
    echo "expected one zorvane_*.deb, found: ${packages[*]}" >&2
    return 1
  fi
  echo "${packages[0]}"
}
