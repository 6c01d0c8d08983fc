# A chain of 2001 inverters, one gate more than the page draws.
{
  echo "INPUT a 0"
  echo "OUTPUT y 2001"
  for ((i = 0; i < 2001; i++)); do echo "NOT 0 $i $((i + 1))"; done
} >t.txt
printf 'v v\nINPUT a 0 1\n' >t_v.txt
