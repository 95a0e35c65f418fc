forward
global type u_x from userobject
end type
string s = "café"
