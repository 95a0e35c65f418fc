$PBExportHeader$n_base.sru
$PBExportComments$Ancestor of every non-visual object of the shop
forward
global type n_base from nonvisualobject
end type
end forward

global type n_base from nonvisualobject
end type
global n_base n_base

type variables
protected string is_name
end variables

forward prototypes
public function string of_name ()
end prototypes

public function string of_name ();return is_name
end function

on n_base.create
call super::create
TriggerEvent( this, "constructor" )
end on

on n_base.destroy
TriggerEvent( this, "destructor" )
call super::destroy
end on
