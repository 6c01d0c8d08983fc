#!/usr/bin/env bash
# check_outputs_over_inputs.sh BUILD_DIR
#
# Every output option of every companion, named as one of the run's input
# files (by the same name, another spelling of it, a symbolic link or a hard
# link), and two outputs of one run that are one file: each run must exit
# with status 2 and a "will not write" message and leave every file as it
# was. The same command line with a fresh output name must succeed, so that
# a refusal is never a usage error in disguise. Exits 1 naming each case
# that fails, 2 on bad usage.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One case folder, made afresh for every run.
fixture() {
  rm -rf "$work/case"
  mkdir -p "$work/case/sub"
  cd "$work/case" || exit 2
  printf 'CIRCUIT t\nINPUT a 1\nINPUT b 2\nOUTPUT y 3\nAND 1 1 2 3\n' >t.txt
  printf 'S t\nINPUT a 0 0\nINPUT b 0 1\nINPUT a 10 1\n' >t_v.txt
  printf 'INPUT(a)\nOUTPUT(y)\ny = NOT(a)\n' >t.bench
  printf '# gatesim cell map, version 1, by hand\n' >t.cells
}
# What the folder holds: every name, its inode and its contents.
state() {
  find . -printf '%p %i %y %l\n' | sort
  find . -type f -exec md5sum {} + | sort
}

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# PROGRAM ARGUMENTS...: each row names an output with @, and the input that
# the output is made to be after the last '|'. For gatesim-import, @ is the
# BASE of BASE.txt, BASE.cells and BASE_v.txt: the row names the ending of
# the file that is made an input before the input (".cells t.bench").
rows=(
  "gatesim-check --record -o @ t|t.txt"
  "gatesim-check --record -o @ --circuit t.txt --stimulus t_v.txt|t_v.txt"
  "gatesim-html -o @ t|t.txt"
  "gatesim-html -o @ t|t_v.txt"
  "gatesim-html --json -o @ t|t.txt"
  "gatesim-dot -o @ t|t.txt"
  "gatesim-stimulus -o @ t|t.txt"
  "gatesim-vcd -o @ t|t.txt"
  "gatesim-vcd -o @ t|t.cells"
  "gatesim-dot -o @ t|t.cells"
  "gatesim-vcd --save @ t|t_v.txt"
  "gatesim-vcd -o - --save @ t|t.txt"
  "gatesim-vcd --format fst -o @ t|t_v.txt"
  "gatesim-vcd -o - --saif @ t|t.txt"
  "gatesim-check --activity @ t|t_v.txt"
  "gatesim-verilog -o @ t|t_v.txt"
  "gatesim-import -o @ t.bench|.txt t.bench"
  "gatesim-import -o @ t.bench|.cells t.bench"
  "gatesim-import -o @ --stimulus random --period 5 --seed 1 t.bench|_v.txt t.bench"
  "gatesim-fault --random 4 --seed 1 -o @ t.bench|t.bench"
  "gatesim-fault --stimulus t_v.txt -o @ t|t.txt"
  "gatesim-fault --stimulus t_v.txt -o - --undetected @ t|t_v.txt"
)

for row in "${rows[@]}"; do
  line=${row%|*}
  target=${row##*|}
  ending=""
  if [ "${target% *}" != "$target" ]; then
    ending=${target% *}
    target=${target##* }
  fi
  read -r -a words <<<"$line"
  program=${words[0]}
  # The command line with the output named fresh: it must work.
  fixture
  args=()
  for word in "${words[@]:1}"; do args+=("${word//@/fresh}"); done
  "$build/$program" "${args[@]}" >/dev/null 2>"$work/err" ||
    fail "$line: with a fresh output: status $?: $(head -c 200 "$work/err")"

  # The output as the input: by name (not for gatesim-import, whose outputs
  # end in .txt), by another spelling of the name, by links.
  for how in name spelling symlink hardlink; do
    fixture
    name=out
    if [ "$program" = gatesim-import ]; then
      [ "$how" = name ] || [ "$how" = spelling ] && continue
      file=$name$ending
    else
      file=$name
    fi
    case $how in
      name) name=$target ;;
      spelling) name=sub/../$target ;;
      symlink) ln -s "$target" "$file" ;;
      hardlink) ln "$target" "$file" ;;
    esac
    args=()
    for word in "${words[@]:1}"; do args+=("${word//@/$name}"); done
    before=$(state)
    "$build/$program" "${args[@]}" >/dev/null 2>"$work/err"
    status=$?
    label="$program ${args[*]} ($how of $target)"
    [ "$status" = 2 ] || fail "$label: status $status, not 2"
    grep -q "^$program: will not write '.*': it is the input file '.*' of this run$" "$work/err" ||
      fail "$label: no refusal: $(head -c 200 "$work/err")"
    [ "$(state)" = "$before" ] || fail "$label: the files changed"
  done
done

# Two outputs of one run that are one file.
two=(
  "gatesim-vcd --save x -o x t"
  "gatesim-vcd --save ./x -o x t"
  "gatesim-vcd --save link -o x t"
  "gatesim-vcd --saif x -o x t"
  "gatesim-vcd --format fst --saif x.gtkw -o x.fst t"
  "gatesim-import -o o --stimulus random --period 5 --seed 1 t.bench"
  "gatesim-fault --random 4 --seed 1 -o x --undetected link t.bench"
)
for line in "${two[@]}"; do
  fixture
  ln -s x link
  ln -s o.txt o_v.txt
  read -r -a words <<<"$line"
  before=$(state)
  "$build/${words[0]}" "${words[@]:1}" >/dev/null 2>"$work/err"
  status=$?
  [ "$status" = 2 ] || fail "$line: status $status, not 2"
  grep -q "^${words[0]}: will not write '.*'" "$work/err" ||
    fail "$line: no refusal: $(head -c 200 "$work/err")"
  [ "$(state)" = "$before" ] || fail "$line: the files changed"
done

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "every output over an input, and every output named twice, was refused"
