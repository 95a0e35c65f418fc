$PBExportHeader$app.sra
$PBExportComments$The application
forward
global type app from application
end type
end forward

global type app from application
end type
global app app
