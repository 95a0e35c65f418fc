//objectcomments Generated Application Object
forward
global type app from application
end type
