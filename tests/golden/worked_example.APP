


         мммммммммммммммммм       мммммм    мммммммммм        мммммммммм      
        АБВллллллллллллллллл     АБВллллл    пАБВллллллм    мАБВллллллп       
        пАБВлллллллллллллллл      пппппп       пАБВллллллммАБВллллллп         
                  АБВллллллл      мммммм         пАБВлллллллллллллп           
                  АБВллллллл     АБВллллл          пАБВлллллллллп             
       ммммммм    АБВллллллл     АБВллллл            АБВллллллл               
      АБВлллллл   АБВллллллл     АБВллллл          мАБВлллллллллм             
      АБВллллллмммАБВллллллл     АБВллллл        мАБВлллллллллллллм           
      АБВллллллллллллллллллл     АБВллллл      мАБВллллллппАБВллллллм         
      пАБВлллллллллллллллллп     АБВллллл    мАБВллллллп    пАБВллллллм       
        пппппппппппппппппп        пппппп    пппппппппп        пппппппппп      
                     Application Generator v2.0
                          Written by Vorlen



 Upload this Application to: 

           The Ember Vault +1 555-010-0142

                      Alias: GUEST
                   Password: WYV  


 If you want your application to recieve any SERIOUS consideration,
    Include some of your work.. The more the better!

ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў

              Alias:  Nightjar
          Real Name:  Pat Example
       Phone Number:  555-010-0199
        Data Number:  555-010-0123
        City, State:  Springfield, ST


      Computer Type:  80486dx
      Graphics Card:  SVGA
         Sound Card:  GUS
        Modem Speed:  14.4k

ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў

User References:

                  1:  Kestrel
                  2:  
                  3:  

Board References:

                  1:  Dusty Attic (555)
                  2:  
                  3:  

Affiliations:

                  1:  
                  2:  
                  3:  

ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў


ANSi Application to JiX

Nightjar can shade.
Nightjar can animate.

ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў



Music Application to JiX

 MOD
 S3M

ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў



Notes:

Samples on request.




ўФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФФў

                     Application Generator v2.0
                          Written by Vorlen

