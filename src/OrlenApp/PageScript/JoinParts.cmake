# cmake -DOUT=<file> -DPARTS=<a;b;...> -P JoinParts.cmake: writes the parts one
# after another, byte for byte, into OUT.
set(text "")
foreach(part IN LISTS PARTS)
  file(READ ${part} piece)
  string(APPEND text "${piece}")
endforeach()
file(WRITE ${OUT} "${text}")
