SET TERM !! ;
INPUT missing.sql!!
SET SQL DIALECT 3!!

rollback work to savepoint sp1!!
SET TERM ;!!
BATCH START; BATCH EXECUTE;
