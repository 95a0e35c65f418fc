$PBExportHeader$shop.sra
$PBExportComments$The shop application
forward
global transaction sqlca
global dynamicdescriptionarea sqlda
global dynamicstagingarea sqlsa
global error error
global message message
end forward

global type shop from application
string appname = "shop"
end type
global shop shop

on shop.create
appname = "shop"
message = create message
sqlca = create transaction
sqlda = create dynamicdescriptionarea
sqlsa = create dynamicstagingarea
error = create error
end on

on shop.destroy
destroy(sqlca)
destroy(sqlda)
destroy(sqlsa)
destroy(error)
destroy(message)
end on

event open;f_log("shop started")
Open(w_main)
end event
