# Sourced by the whole-program tests: the game binary of the build dir $build
# and how to start it. Sets
#   bin        the program file
#   run_bin    the command that runs it (an array: bin itself, or wine-run.sh bin)
#   shown_bin  the program path as the program sees it in argv[0]
#   windows    non-empty for a Windows build run under wine
windows=
if [ -x "$build/Quorvex" ]; then
    bin="$build/Quorvex"
    run_bin=("$bin")
    shown_bin=$bin
elif [ -f "$build/Quorvex.exe" ]; then
    windows=1
    bin="$build/Quorvex.exe"
    run_bin=("$src/scripts/wine-run.sh" "$bin")
    # wine gives a Windows program a Unix path as the same path on drive Z:
    shown_bin="Z:${bin//\//\\}"
else
    echo "FAIL: no Quorvex or Quorvex.exe built in $build"
    exit 1
fi
