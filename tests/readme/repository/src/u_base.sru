$PBExportHeader$u_base.sru
$PBExportComments$Ancestor of every user object
forward
global type u_base from userobject
end type
end forward

global type u_base from userobject
end type
global u_base u_base
