INSERT INTO T VALUES ('a;b', "c;d"); /* x; */ -- it's
COMMIT WORK;
